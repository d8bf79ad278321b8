# Compile options shared by every target of the project.
add_library(lornfell_options INTERFACE)
add_library(lornfell::options ALIAS lornfell_options)
target_compile_options(lornfell_options INTERFACE -Wall -Wextra)
# CI builds with warnings as errors, so a warning cannot land unnoticed.
if(LORNFELL_WERROR)
  target_compile_options(lornfell_options INTERFACE -Werror)
endif()
target_compile_definitions(lornfell_options INTERFACE
  LORNFELL_VERSION_STRING="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")

if(LORNFELL_SANITIZE)
  target_compile_options(lornfell_options INTERFACE -fsanitize=${LORNFELL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(lornfell_options INTERFACE -fsanitize=${LORNFELL_SANITIZE})
endif()

# Under the leak checker, shared objects stay loaded until exit so that the
# GL driver's own memory is attributed to it (see the file for why).
if(LORNFELL_SANITIZE MATCHES "address")
  add_library(lornfell_keep_shared_objects OBJECT ${CMAKE_CURRENT_LIST_DIR}/KeepSharedObjectsLoaded.cpp)
  target_link_libraries(lornfell_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:lornfell_keep_shared_objects>>)
endif()
