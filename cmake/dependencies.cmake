# The libraries the programs build on, from Debian's development packages
# and their CMake packages (FLTK's needs the `fluid` package besides); for
# Windows, cross-built by scripts/windows_build.sh into the folder named
# QUORVEL_WINDOWS_DEPS (see cmake/mingw-w64-x86_64.cmake).

find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
find_package(FLTK CONFIG REQUIRED)
if(WIN32)
  # FLTK and libjpeg are static builds of their Debian sources and GLM is
  # its headers. Every program is linked static, so that it runs from its
  # folder with nothing installed; the desktop program is a windowed one,
  # with no console. There are no plots, no MPI, no tests and no desktop
  # integration.
  find_path(GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
  add_library(glm::glm INTERFACE IMPORTED)
  target_include_directories(glm::glm SYSTEM INTERFACE "${GLM_INCLUDE_DIR}")
  add_link_options(-static -static-libgcc -static-libstdc++)
  # MinGW's <math.h> turns powf into its own inline code unless told not to;
  # a roll's math functions must all be the portable ones.
  add_compile_definitions(__CRT__NO_INLINE)
  set(QUORVEL_BUILD_TESTS OFF)
else()
  find_package(X11 REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(PNG REQUIRED)
  find_package(glm CONFIG REQUIRED)
  # PLplot draws the sweeps' plots. Debian's CMake package of it needs every
  # PLplot binding installed, so its pkg-config files are used instead: the
  # C++ binding, and the C library for its error handlers and drivers.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PLPLOT REQUIRED IMPORTED_TARGET plplot-c++ plplot)
  # The runner on MPI is built when Open MPI's development files are there.
  find_package(MPI COMPONENTS CXX)
  if(NOT MPI_CXX_FOUND)
    message(STATUS "MPI was not found: quorvel-batch-mpi is not built")
  endif()
endif()
