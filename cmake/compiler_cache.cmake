# Compiles through ccache when it is installed (scripts/packages.sh installs
# it), unless a launcher is given. Its cache is the user's (~/.cache/ccache
# by default), shared by every checkout on the machine: paths below the
# checkout are hashed relative to it and the build folder is left out of the
# hash, so a second clone elsewhere, or a build folder made afresh, takes
# the objects the first one compiled.

option(QUORVEL_CCACHE "Compile through ccache when it is installed" ON)
if(QUORVEL_CCACHE)
  find_program(QUORVEL_CCACHE_PROGRAM ccache)
  mark_as_advanced(QUORVEL_CCACHE_PROGRAM)
  if(QUORVEL_CCACHE_PROGRAM)
    foreach(lang C CXX)
      if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
        set(CMAKE_${lang}_COMPILER_LAUNCHER
            ${CMAKE_COMMAND} -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1
            ${QUORVEL_CCACHE_PROGRAM})
      endif()
    endforeach()
  endif()
endif()
