# Installing the release build (`cmake --install build --prefix P`, DESTDIR)
# and its Debian package (`make package`, CPack). Every destination is
# relative to the prefix, and nothing runs at install time, so nothing is
# written outside it. The name, version and description come from project(),
# the identifier from MIVO_IDENTIFIER (the top-level CMakeLists.txt).

include(GNUInstallDirs)

# Only the release build is what users install: a test build allows WebDriver
# automation and trusts the tests' CA, a checking build carries sanitizers.
if(MIVO_TEST_BUILD OR MIVO_SANITIZE OR MIVO_FUZZ)
  install(CODE "message(FATAL_ERROR \"only the release build installs; this build is a test or checking build\")")
  return()
endif()

# The executable; a launcher finds it on PATH by this name.
set(MIVO_EXECUTABLE mivo)
set(MIVO_PRODUCT_NAME ${PROJECT_NAME})
set(MIVO_PRODUCT_NAME_ZH "米沃")
# GTK names the windows' class after the program's name with its first letter
# raised; a launcher matches its entry's StartupWMClass against it.
string(SUBSTRING ${MIVO_EXECUTABLE} 0 1 mivo_first)
string(SUBSTRING ${MIVO_EXECUTABLE} 1 -1 mivo_rest)
string(TOUPPER ${mivo_first} mivo_first)
set(MIVO_WM_CLASS "${mivo_first}${mivo_rest}")

set(MIVO_LICENSE_SPDX MIT)
# The Debian copyright format calls the MIT licence "Expat".
set(MIVO_LICENSE_DEP5 Expat)
set(MIVO_COPYRIGHT "2026 the mivo developers")
set(MIVO_PACKAGE_MAINTAINER "mivo developers <dev@mivo.im>")
set(MIVO_RELEASE_DATE 2026-12-17)
# The package's and the software centre's longer description, in lines short
# enough for a package's control file.
# A Debian synopsis may not begin with the package's name: the description
# without it ("desktop pet").
string(REGEX REPLACE "^${PROJECT_NAME} " "" MIVO_SYNOPSIS "${PROJECT_DESCRIPTION}")
set(MIVO_LONG_DESCRIPTION "A small animated jellyfish in a transparent, always-on-top window,
with a side panel to sign in to a pet service, pick or adopt a pet,
chat with it and poke it.")

# The icons the application ships, each in the hicolor theme at the size its
# pixels have (read from the PNG header), so that a name and a size can never
# disagree.
set(MIVO_BUNDLE_ICONS icons/32x32.png icons/128x128.png icons/128x128@2x.png)

set(MIVO_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(MIVO_DESKTOP_ENTRY ${MIVO_IDENTIFIER}.desktop)
set(MIVO_METAINFO ${MIVO_IDENTIFIER}.metainfo.xml)
set(MIVO_APPLICATIONS_DIR ${CMAKE_INSTALL_DATADIR}/applications)
set(MIVO_METAINFO_DIR ${CMAKE_INSTALL_DATADIR}/metainfo)
set(MIVO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(MIVO_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man1)

configure_file(${CMAKE_SOURCE_DIR}/packaging/desktop-entry.desktop.in
               ${MIVO_PACKAGING_OUT}/${MIVO_DESKTOP_ENTRY} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/metainfo.xml.in ${MIVO_PACKAGING_OUT}/${MIVO_METAINFO} @ONLY)
string(TOUPPER ${MIVO_EXECUTABLE} MIVO_EXECUTABLE_UPPER)
configure_file(${CMAKE_SOURCE_DIR}/packaging/manpage.1.in ${MIVO_PACKAGING_OUT}/${MIVO_EXECUTABLE}.1 @ONLY)

# The copyright file carries the text of LICENSE, each line indented and an
# empty line as " .", as the Debian copyright format writes a licence.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE mivo_license_lines ENCODING UTF-8)
set(MIVO_LICENSE_TEXT "")
foreach(line IN LISTS mivo_license_lines)
  if(line STREQUAL "")
    string(APPEND MIVO_LICENSE_TEXT " .\n")
  else()
    string(APPEND MIVO_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(STRIP "${MIVO_LICENSE_TEXT}" MIVO_LICENSE_TEXT)
set(MIVO_LICENSE_TEXT " ${MIVO_LICENSE_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${MIVO_PACKAGING_OUT}/copyright @ONLY)

# The changelog's date in the form Debian's changelog takes (RFC 2822), and
# the file compressed without a time stamp so that two builds give one file.
execute_process(COMMAND date -u -R -d "${MIVO_RELEASE_DATE}" OUTPUT_VARIABLE MIVO_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${MIVO_PACKAGING_OUT}/changelog @ONLY)
foreach(name changelog ${MIVO_EXECUTABLE}.1)
  execute_process(COMMAND gzip -9 -n -c INPUT_FILE ${MIVO_PACKAGING_OUT}/${name}
                  OUTPUT_FILE ${MIVO_PACKAGING_OUT}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS mivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${MIVO_PACKAGING_OUT}/${MIVO_DESKTOP_ENTRY} DESTINATION ${MIVO_APPLICATIONS_DIR})
install(FILES ${MIVO_PACKAGING_OUT}/${MIVO_METAINFO} DESTINATION ${MIVO_METAINFO_DIR})
install(FILES ${MIVO_PACKAGING_OUT}/copyright ${MIVO_PACKAGING_OUT}/changelog.gz DESTINATION ${MIVO_DOC_DIR})
install(FILES ${MIVO_PACKAGING_OUT}/${MIVO_EXECUTABLE}.1.gz DESTINATION ${MIVO_MAN_DIR})

set(mivo_icon_dirs "")
set(mivo_icons_json "")
foreach(icon IN LISTS MIVO_BUNDLE_ICONS)
  set(path ${CMAKE_SOURCE_DIR}/${icon})
  # Width and height are the two big-endian words after the signature and the
  # IHDR chunk's length and type (bytes 16 to 23).
  file(READ ${path} signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${icon} is not a PNG image")
  endif()
  file(READ ${path} size_hex OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${size_hex} 0 8 width_hex)
  string(SUBSTRING ${size_hex} 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  set(dir ${width}x${height})
  if(dir IN_LIST mivo_icon_dirs)
    message(FATAL_ERROR "two of the icons are ${dir} pixels: ${MIVO_BUNDLE_ICONS}")
  endif()
  list(APPEND mivo_icon_dirs ${dir})
  set(destination ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${dir}/apps)
  install(FILES ${path} DESTINATION ${destination} RENAME ${MIVO_IDENTIFIER}.png)
  if(mivo_icons_json)
    string(APPEND mivo_icons_json ", ")
  endif()
  string(APPEND mivo_icons_json "{ \"source\": \"${icon}\", \"installed\": \"${destination}/${MIVO_IDENTIFIER}.png\", \"width\": ${width}, \"height\": ${height} }")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

# The Debian package, from the files above under /usr. Its dependencies are
# what the executable links (dpkg-shlibdeps) and the set-up script's run-time
# packages (scripts/packages/runtime.list: the pages' fonts, CA certificates).
set(mivo_runtime_list ${CMAKE_SOURCE_DIR}/scripts/packages/runtime.list)
file(STRINGS ${mivo_runtime_list} mivo_runtime_lines ENCODING UTF-8)
set(MIVO_RUNTIME_PACKAGES "")
foreach(line IN LISTS mivo_runtime_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(REGEX MATCHALL "[^ \t]+" names "${line}")
  list(APPEND MIVO_RUNTIME_PACKAGES ${names})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mivo_runtime_list})
list(JOIN MIVO_RUNTIME_PACKAGES ", " mivo_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${MIVO_SYNOPSIS})
set(CPACK_PACKAGE_DESCRIPTION ${MIVO_LONG_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT ${MIVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MIVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${mivo_depends})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE mivo_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)

# What the package's test reads: the names above and where each file goes.
list(JOIN MIVO_RUNTIME_PACKAGES "\", \"" mivo_runtime_json)
file(WRITE ${CMAKE_BINARY_DIR}/package_info.json "{
  \"name\": \"${PROJECT_NAME}\",
  \"version\": \"${PROJECT_VERSION}\",
  \"description\": \"${PROJECT_DESCRIPTION}\",
  \"identifier\": \"${MIVO_IDENTIFIER}\",
  \"productNameZh\": \"${MIVO_PRODUCT_NAME_ZH}\",
  \"wmClass\": \"${MIVO_WM_CLASS}\",
  \"licence\": \"${MIVO_LICENSE_SPDX}\",
  \"deb\": \"${CMAKE_BINARY_DIR}/${PROJECT_NAME}_${PROJECT_VERSION}_${mivo_arch}.deb\",
  \"executable\": \"${CMAKE_INSTALL_BINDIR}/${MIVO_EXECUTABLE}\",
  \"desktopEntry\": \"${MIVO_APPLICATIONS_DIR}/${MIVO_DESKTOP_ENTRY}\",
  \"metainfo\": \"${MIVO_METAINFO_DIR}/${MIVO_METAINFO}\",
  \"docDir\": \"${MIVO_DOC_DIR}\",
  \"manPage\": \"${MIVO_MAN_DIR}/${MIVO_EXECUTABLE}.1.gz\",
  \"icons\": [${mivo_icons_json}],
  \"runtimePackages\": [\"${mivo_runtime_json}\"]
}
")

add_test(NAME Install.BelowPrefix
         COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DOUT=${CMAKE_BINARY_DIR}/install-check
                 -P ${CMAKE_SOURCE_DIR}/cmake/InstallCheck.cmake)
