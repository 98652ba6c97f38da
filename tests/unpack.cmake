# Tests of the frame range list, frameunpack and gridtiff.
suite_test(unpack_rl_test SOURCES unit/unpack_rl_test.cpp LIBS camera_rl camera_frames)
suite_e2e_test(unpack_frameunpack_test SOURCES e2e/unpack_frameunpack_test.cpp DELIVERABLES frameunpack)
suite_e2e_test(unpack_gridtiff_test SOURCES e2e/unpack_gridtiff_test.cpp DELIVERABLES gridtiff)
suite_peer_test(unpack_peer peers/unpack_peer.py)
