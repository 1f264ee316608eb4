# The fuzz targets, shared by fuzz/CMakeLists.txt (libFuzzer executables) and
# the test that replays the corpus in the ordinary suite.
# Target <name>: fuzz/<name>_fuzz.cpp, inputs in fuzz/corpus/<name>/ and
# fuzz/regressions/<name>/.
set(DW_FUZZ_TARGETS session settings desktop_entry cli_options)

set(DW_FUZZ_LIBS_session dw_results)
set(DW_FUZZ_LIBS_settings dw_settings dw_platform)
set(DW_FUZZ_LIBS_desktop_entry dw_tools dw_platform)
# The terminal program has no library of its own: its parser is compiled in.
set(DW_FUZZ_LIBS_cli_options dw_engine)
set(DW_FUZZ_SOURCES_cli_options ${CMAKE_CURRENT_LIST_DIR}/../src/cli/cli_options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../src/cli/cli_tools.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../src/cli/terminal_progress.cpp)

# An object library `library` with target `name`'s code and what it links to.
function(dw_fuzz_code library name)
  set(dir ${PROJECT_SOURCE_DIR}/fuzz)
  add_library(${library} OBJECT ${dir}/${name}_fuzz.cpp ${DW_FUZZ_SOURCES_${name}})
  target_include_directories(${library} PRIVATE ${dir})
  target_link_libraries(${library} PUBLIC ${DW_FUZZ_LIBS_${name}})
endfunction()
