# Builds the pages with Vite and compiles the output into an asset table source.
set(MIVO_WEB_OUT ${CMAKE_BINARY_DIR}/web)
set(MIVO_WEB_STAMP ${CMAKE_BINARY_DIR}/web.stamp)
file(GLOB_RECURSE MIVO_PAGE_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/pages/src/*
  ${CMAKE_SOURCE_DIR}/pages/static/*)
list(APPEND MIVO_PAGE_INPUTS
  ${CMAKE_SOURCE_DIR}/pages/svelte.config.js
  ${CMAKE_SOURCE_DIR}/pages/vite.config.ts
  ${CMAKE_SOURCE_DIR}/pages/buildDefines.ts
  ${MIVO_BUILD_SETTINGS_JSON}
  ${CMAKE_SOURCE_DIR}/package-lock.json)

add_custom_command(
  OUTPUT ${MIVO_WEB_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MIVO_WEB_OUT}
  COMMAND ${CMAKE_COMMAND} -E env MIVO_WEB_OUT=${MIVO_WEB_OUT} MIVO_BUILD_SETTINGS=${MIVO_BUILD_SETTINGS_JSON}
          ${NPM} run --silent build:pages
  COMMAND ${CMAKE_COMMAND} -E touch ${MIVO_WEB_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${MIVO_PAGE_INPUTS}
  COMMENT "Building the pages"
  VERBATIM)
add_custom_target(mivo_pages DEPENDS ${MIVO_WEB_STAMP})
