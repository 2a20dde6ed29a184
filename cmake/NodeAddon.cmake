# Node-API native modules: the Node executable, the Node-API headers that come with it (no
# download) and node-addon-api from the root node_modules (scripts/install-deps runs `npm ci`).
#
# Sets NODE_EXECUTABLE and defines the INTERFACE target node_addon_api::headers.

find_program(NODE_EXECUTABLE node REQUIRED)

# The headers sit in include/node next to the bin folder of the running Node.
execute_process(
  COMMAND "${NODE_EXECUTABLE}" -p "process.execPath"
  OUTPUT_VARIABLE node_exec_path
  OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(node_prefix "${node_exec_path}" DIRECTORY)
find_path(NODE_API_INCLUDE_DIR node_api.h
  PATHS "${node_prefix}/../include/node"
  NO_DEFAULT_PATH REQUIRED)

find_path(NODE_ADDON_API_DIR napi.h
  PATHS "${PROJECT_SOURCE_DIR}/node_modules/node-addon-api"
  NO_DEFAULT_PATH REQUIRED)

if(NOT TARGET node_addon_api::headers)
  add_library(node_addon_api_headers INTERFACE)
  add_library(node_addon_api::headers ALIAS node_addon_api_headers)
  target_include_directories(node_addon_api_headers SYSTEM INTERFACE
    "${NODE_API_INCLUDE_DIR}" "${NODE_ADDON_API_DIR}")
  # Module API version 8; errors become pending JavaScript exceptions, never C++ ones.
  target_compile_definitions(node_addon_api_headers INTERFACE
    NAPI_VERSION=8 NAPI_DISABLE_CPP_EXCEPTIONS NODE_ADDON_API_DISABLE_DEPRECATED)
endif()
