# Tests of the image input library and framepack.
suite_test(imageio_unit SOURCES unit/imageio_reader_test.cpp unit/imageio_list_test.cpp)
suite_e2e_test(imageio_e2e SOURCES e2e/imageio_framepack_test.cpp DELIVERABLES framepack)
suite_peer_test(imageio_tiffcp_peer peers/imageio_tiffcp.py)

# The reader's fuzz target, replayed over the crashers kept from fuzzing.
add_executable(tiff_reader_replay ${PROJECT_SOURCE_DIR}/fuzz/tiff_reader_fuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
target_link_libraries(tiff_reader_replay PRIVATE imageio)
add_test(NAME tiff_reader_crashers COMMAND tiff_reader_replay ${PROJECT_SOURCE_DIR}/fuzz/crashers/tiff_reader)
