# The director without a window.
lornfell_add_gtest(test_engine_base_director
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/director_test.cpp
  LIBS lornfell::engine
  LABELS unit
  TIMEOUT 60)

# The engine modules reference each other in a cycle (base, platform, 2d,
# renderer); link them as one group so any order of pulled objects resolves.
function(lornfell_link_engine_group target)
  target_link_libraries(${target} PRIVATE
    -Wl,--start-group $<TARGET_FILE:lornfell_2d> $<TARGET_FILE:lornfell_renderer>
    $<TARGET_FILE:lornfell_platform> $<TARGET_FILE:lornfell_base> -Wl,--end-group)
endfunction()
lornfell_link_engine_group(test_engine_base_director)
