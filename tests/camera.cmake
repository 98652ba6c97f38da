# Tests of the camera directory scan, camera image files and the camera programs.

# The camera program module built as a library (XP build) for in-process tests; the tests
# supply StoreImageFile_Raw themselves and see every stored image as doubles.
add_library(camera_camphase_test STATIC ${PROJECT_SOURCE_DIR}/camera/camphase.cpp)
target_compile_definitions(camera_camphase_test PRIVATE CONVERTER_XP)
target_link_libraries(camera_camphase_test PUBLIC camera_srf imageio)

suite_test(camera_unit
  SOURCES unit/camera_srf_test.cpp unit/camera_image_test.cpp unit/camera_program_test.cpp
  LIBS camera_camphase_test camera_srf)

suite_e2e_test(camera_e2e SOURCES e2e/camera_programs_test.cpp
  DELIVERABLES camphase_u8 camphase_u16 camtrans_u16 camtrans_f32 camtrans_f64)
suite_peer_test(camera_peer peers/camera_peer.py)
