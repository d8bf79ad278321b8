# The platform layer: pacing arithmetic, clock, languages, the executable,
# centring, resolution policies, opening URLs.
lornfell_add_gtest(test_engine_platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp
  LIBS lornfell::engine
  LABELS unit
  TIMEOUT 60)
