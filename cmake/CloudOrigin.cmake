# The check of the cloud service's origin. The origin must be one that the HTTP
# scope can admit: http or https, a host name or an address, an optional port,
# and nothing after it (the pages append "/mcp" and other paths to it). Anything
# else stops the configure step, since a build whose origin did not parse would
# silently reach no cloud service at all.
#
# Also runs as a script, which the unit tests use:
#   cmake -DMIVO_CLOUD_ORIGIN=https://example.org -P cmake/CloudOrigin.cmake
function(mivo_check_cloud_origin origin)
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  set(pattern "^(https?)://(${label}(\\.${label})*|\\[[0-9A-Fa-f:.]+\\])(:([0-9]+))?$")
  if(NOT origin MATCHES "${pattern}")
    message(FATAL_ERROR
      "MIVO_CLOUD_ORIGIN \"${origin}\" is not an origin: it must be http:// or https://, a host "
      "and an optional port, with no path, user name, query or trailing slash "
      "(for example https://mivo.im or https://127.0.0.1:18443)")
  endif()
  set(port "${CMAKE_MATCH_7}")
  if(NOT port STREQUAL "" AND (port LESS 1 OR port GREATER 65535))
    message(FATAL_ERROR "MIVO_CLOUD_ORIGIN \"${origin}\" has a port outside 1 to 65535")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  mivo_check_cloud_origin("${MIVO_CLOUD_ORIGIN}")
endif()
