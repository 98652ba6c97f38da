# Tests of the image input library and framepack.
suite_test(imageio_unit SOURCES unit/imageio_reader_test.cpp unit/imageio_list_test.cpp
                         unit/imageio_bytesource_test.cpp unit/imageio_outname_test.cpp
                         unit/imageio_args_test.cpp unit/imageio_listfit_test.cpp)
suite_e2e_test(imageio_e2e SOURCES e2e/imageio_framepack_test.cpp DELIVERABLES framepack)
suite_peer_test(imageio_tiffcp_peer peers/imageio_tiffcp.py)

