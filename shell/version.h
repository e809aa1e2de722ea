// The engine's release, in one place: the banner, "id name", "zorv
// --version" and the Debian package (cmake/packaging.cmake reads the number
// below from this file) all take it from here.
#pragma once

#define ZORV_ENGINE_NAME "Zorv II zavi2 QX"
// The same release as a package version, which must begin with a digit.
#define ZORV_PACKAGE_VERSION "2.0"
