# Builds every layer probe in one build, side by side and keeping going past
# the ones that fail, then checks that each built or failed as expected.
# PROBES: a list of target:builds or target:fails, each followed by
# :OBJECT, the probe's object file; GENERATOR: the build's generator.
# Then, inside the desktop program's folder (APP_DIR), that no file
# includes one that includes it back (app_circles.cmake).
cmake_policy(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/app_circles.cmake")
foreach(probe IN LISTS PROBES)
  string(REPLACE ":" ";" parts "${probe}")
  list(GET parts 2 object)
  file(REMOVE "${object}")  # built afresh, or it would count as built
endforeach()
include(ProcessorCount)
ProcessorCount(jobs)
if(jobs EQUAL 0)
  set(jobs 2)
endif()
if(GENERATOR MATCHES "Ninja")
  set(keep_going -k 0)
else()
  set(keep_going -k)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target layer_probes -j ${jobs}
                        -- ${keep_going}
                OUTPUT_VARIABLE output ERROR_VARIABLE output)

set(wrong 0)
foreach(probe IN LISTS PROBES)
  string(REPLACE ":" ";" parts "${probe}")
  list(GET parts 0 target)
  list(GET parts 1 expected)
  list(GET parts 2 object)
  if(EXISTS "${object}")
    set(outcome builds)
  else()
    # The compiler's lines about this probe's source.
    string(REGEX MATCHALL "[^\n]*/${target}\\.cpp:[^\n]*" said "${output}")
    if(said MATCHES "No such file or directory|file not found")
      set(outcome fails)
    else()
      set(outcome "fails for another reason:\n${said}")
    endif()
  endif()
  if(outcome STREQUAL expected)
    message(STATUS "${target}: ${outcome}, as it should")
  else()
    message(SEND_ERROR "${target}: expected it ${expected}, but it ${outcome}")
    set(wrong 1)
  endif()
endforeach()
find_app_circles()
foreach(circle IN LISTS app_circles)
  message(SEND_ERROR "includes in a circle among src/app's files: ${circle}")
  set(wrong 1)
endforeach()
if(wrong)
  message(FATAL_ERROR "an include crosses the layers, or goes round in a circle")
endif()
