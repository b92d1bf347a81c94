# CLI11 and nlohmann-json are header-only Debian packages. Their two folders are linked into
# the build tree and put on the include path alone, so that a cross build sees no other
# header of the build machine. roxu_json_headers serves the core; roxu_cli_headers adds
# CLI11 for roxu's command line.
set(roxu_third_party ${PROJECT_BINARY_DIR}/third-party)
foreach(dir CLI nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup.sh")
  endif()
  file(MAKE_DIRECTORY ${roxu_third_party}/${dir}-only)
  file(CREATE_LINK /usr/include/${dir} ${roxu_third_party}/${dir}-only/${dir} SYMBOLIC)
endforeach()
add_library(roxu_json_headers INTERFACE)
target_include_directories(roxu_json_headers SYSTEM INTERFACE ${roxu_third_party}/nlohmann-only)
add_library(roxu_cli_headers INTERFACE)
target_include_directories(roxu_cli_headers SYSTEM INTERFACE ${roxu_third_party}/CLI-only)
target_link_libraries(roxu_cli_headers INTERFACE roxu_json_headers)
