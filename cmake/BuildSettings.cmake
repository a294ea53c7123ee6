# Checks the build settings and writes them for the pages' bundler. The C++
# header is configured from the same variables in src/CMakeLists.txt.

include(${CMAKE_CURRENT_LIST_DIR}/CloudOrigin.cmake)
mivo_check_cloud_origin("${MIVO_CLOUD_ORIGIN}")

# The pages' build-time constants; pages/buildDefines.ts turns them into the
# bundler's defines for the pages' build and for their unit tests.
set(MIVO_BUILD_SETTINGS_JSON ${CMAKE_BINARY_DIR}/build_settings.json)
configure_file(${CMAKE_SOURCE_DIR}/src/config/build_settings.json.in ${MIVO_BUILD_SETTINGS_JSON} @ONLY)
