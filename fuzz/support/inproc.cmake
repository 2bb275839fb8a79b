# molveran_inproc_library(<name>): the program's modules for running
# conversions in-process, in two static libraries:
#   <name>          every source of molveran_lib
#   <name>_support  the harnesses' support and the strict readers of tests/support
# The GB 2312 table and the outline library are linked; the glyph font driver is not; link `fontdrv` or add its sources.
# Compile options are the caller's (target_compile_options on each).
function(molveran_inproc_library name)
  get_target_property(program_sources molveran_lib SOURCES)
  # The Type 1 format is a library of its own (the glyph font builder links it too).
  get_target_property(type1_sources type1_format SOURCES)
  list(TRANSFORM type1_sources PREPEND ${PROJECT_SOURCE_DIR}/src/type1/)
  list(APPEND program_sources ${type1_sources})
  set(support ${PROJECT_SOURCE_DIR}/fuzz/support)
  add_library(${name} STATIC ${program_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  find_package(Threads REQUIRED)
  target_link_libraries(${name} PUBLIC gb2312 outline Threads::Threads)
  add_library(${name}_support STATIC
    ${support}/inproc.cpp
    ${support}/output_checks.cpp
    ${support}/pictures.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/dvi_builder.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/pk_reader.cpp)
  target_include_directories(${name}_support PUBLIC ${PROJECT_SOURCE_DIR}/tests ${support})
  target_link_libraries(${name}_support PUBLIC ${name})
  target_compile_definitions(${name}_support PUBLIC
    MOLVERAN_FUZZ_FONTSET="${PROJECT_SOURCE_DIR}/tests/fuzz/fontset")
endfunction()
