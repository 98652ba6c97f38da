# Tests of the TIFF writers: units per output form, end-to-end runs of the store tools, peer cross-checks.

# The store tools: one per output form, each a program that stores a raw image (not deliverables).
set(OUTPUT_TOOLS_DIR ${CMAKE_BINARY_DIR}/tests/output_tools)
foreach(form f32 f64 u16 u8)
  add_executable(output_store_${form} ${CMAKE_CURRENT_SOURCE_DIR}/output_tools/output_store.cpp)
  target_link_libraries(output_store_${form} PRIVATE program_main tiff_${form} imageio)
  set_target_properties(output_store_${form} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OUTPUT_TOOLS_DIR})
endforeach()

suite_test(output_f32_test SOURCES unit/output_float_test.cpp unit/output_roundtrip_test.cpp LIBS tiff_f32)
target_compile_definitions(output_f32_test PRIVATE OUTPUT_FLOAT_BITS=32)
suite_test(output_f64_test SOURCES unit/output_float_test.cpp unit/output_roundtrip_test.cpp LIBS tiff_f64)
target_compile_definitions(output_f64_test PRIVATE OUTPUT_FLOAT_BITS=64)
suite_test(output_u16_test SOURCES unit/output_int_test.cpp unit/output_roundtrip_test.cpp LIBS tiff_u16)
target_compile_definitions(output_u16_test PRIVATE OUTPUT_INT_BITS=16)
suite_test(output_u8_test SOURCES unit/output_int_test.cpp unit/output_lzw_test.cpp unit/output_roundtrip_test.cpp
          LIBS tiff_u8)
target_compile_definitions(output_u8_test PRIVATE OUTPUT_INT_BITS=8)

suite_e2e_test(output_e2e_test SOURCES e2e/output_store_test.cpp)
target_compile_definitions(output_e2e_test PRIVATE OUTPUT_TOOLS_DIR="${OUTPUT_TOOLS_DIR}")
foreach(form f32 f64 u16 u8)
  add_dependencies(output_e2e_test output_store_${form})
endforeach()

suite_peer_test(output_peers peers/output_peers.py ${OUTPUT_TOOLS_DIR})
