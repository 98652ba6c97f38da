# Whole-run timing of phasecast_f64 against framepack on 100 views of 1024 x 1024:
#   cmake --build --preset bench --target bench_projection
add_custom_target(bench_projection
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/projection_phasecast.sh ${SUITE_BIN_DIR}
  DEPENDS phasecast_f64 framepack
  USES_TERMINAL)
