# The files that cannot take the version from the build name it as the
# project does: every "Quorvel 1.4", "QUORVEL v1.4", "quorvel-batch 1.4",
# "quorvel_1.4_amd64.deb" or "quorvel-1.4-win64" in the guides, the manual
# pages and the READMEs, and the changelog's top entry. A sentence about an
# earlier version says "version 1.3" or "quorvel-batch 1.3 or earlier",
# which this leaves alone.
# SOURCE: the repository; VERSION: the project's.
file(GLOB docs "${SOURCE}/docs/*.md")
set(files "${SOURCE}/README.md" "${SOURCE}/assets/README.txt" "${SOURCE}/packaging/quorvel.1"
          "${SOURCE}/packaging/quorvel-batch.1" "${SOURCE}/packaging/windows/README-Windows.txt"
          ${docs})
set(named "[Qq][Uu][Oo][Rr][Vv][Ee][Ll](\\\\?-[Bb][Aa][Tt][Cc][Hh])?[-_ ]v?([0-9]+\\.[0-9]+)")
set(earlier " (or|and) (earlier|before)")
set(wrong 0)
set(seen 0)
foreach(path IN LISTS files)
  if(NOT EXISTS "${path}")
    continue()
  endif()
  file(STRINGS "${path}" lines REGEX "${named}")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "${named}(${earlier})?" names "${line}")
    foreach(name IN LISTS names)
      if(name MATCHES "${earlier}$")
        continue()
      endif()
      string(REGEX REPLACE "^.*[-_ ]v?([0-9]+\\.[0-9]+)$" "\\1" version "${name}")
      math(EXPR seen "${seen} + 1")
      if(NOT version STREQUAL VERSION)
        file(RELATIVE_PATH shown "${SOURCE}" "${path}")
        message(SEND_ERROR "${shown} names version ${version}, the project is ${VERSION}: ${line}")
        set(wrong 1)
      endif()
    endforeach()
  endforeach()
endforeach()
file(STRINGS "${SOURCE}/packaging/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^quorvel \\(${VERSION}\\) ")
  message(SEND_ERROR "the changelog's top entry is not version ${VERSION}: ${top}")
  set(wrong 1)
endif()
if(seen EQUAL 0)
  message(SEND_ERROR "no file names a version: the pattern no longer matches")
endif()
