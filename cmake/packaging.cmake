# Installing and packing. On Linux: the programs to bin, their data to
# share/quorvel (found from the executable as ../share/quorvel), a menu
# entry, icons and manual pages, and a Debian package of all of it. For
# Windows: a zip of the two programs, assets\ with the face images and the
# guide, and a README for Windows users.

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS quorvel quorvel-batch RUNTIME DESTINATION .)
  install(FILES assets/README.txt DESTINATION assets)
  install(DIRECTORY assets/textures/ DESTINATION assets/textures FILES_MATCHING PATTERN "*.jpg")
  install(FILES packaging/windows/README-Windows.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS quorvel quorvel-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES assets/README.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel)
  install(DIRECTORY assets/textures/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/textures
          FILES_MATCHING PATTERN "*.jpg")
  install(FILES packaging/quorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The die icon at the sizes of the hicolor theme, drawn by the program's own code.
  add_executable(make_icons tools/make_icons.cpp)
  target_link_libraries(make_icons PRIVATE quorvel_app PNG::PNG quorvel_warnings)
  set(icon_sizes 16 22 24 32 48 64 128 256)
  set(icon_files "")
  foreach(size IN LISTS icon_sizes)
    list(APPEND icon_files "${CMAKE_BINARY_DIR}/icons/${size}x${size}/quorvel.png")
    install(FILES "${CMAKE_BINARY_DIR}/icons/${size}x${size}/quorvel.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_command(OUTPUT ${icon_files}
                     COMMAND make_icons "${CMAKE_BINARY_DIR}/icons" ${icon_sizes}
                     DEPENDS make_icons COMMENT "Drawing the icons")

  # Manual pages and the changelog, compressed as Debian keeps them.
  set(compressed_files "")
  foreach(file quorvel.1 quorvel-batch.1 changelog)
    set(output "${CMAKE_BINARY_DIR}/packaging/${file}.gz")
    add_custom_command(OUTPUT "${output}"
                       COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging"
                       COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/packaging/${file}" > "${output}"
                       DEPENDS "${PROJECT_SOURCE_DIR}/packaging/${file}")
    list(APPEND compressed_files "${output}")
  endforeach()
  add_custom_target(install_files ALL DEPENDS ${icon_files} ${compressed_files})
  install(FILES "${CMAKE_BINARY_DIR}/packaging/quorvel.1.gz"
                "${CMAKE_BINARY_DIR}/packaging/quorvel-batch.1.gz"
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/copyright "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvel)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_VENDOR "The Quorvel developers")
  set(CPACK_PACKAGE_CONTACT "The Quorvel developers <quorvel@example.org>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulates many rolls of a loaded six-sided die")
  set(CPACK_PACKAGE_DESCRIPTION "Quorvel moves a die's cube off its centre of mass and rolls it many times,
each roll a rigid-body simulation that drops, bounces and settles the die,
to show how much the weighting biases the faces. It comes as a desktop
program with a small 3D view of the die, and as a command-line runner
with text, JSON and CSV reports.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The runtime libraries it links, as dpkg-shlibdeps finds them; and the
  # driver PLplot draws the plots with, which it loads at run time and
  # only suggests.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "plplot-driver-cairo")
endif()
include(CPack)
