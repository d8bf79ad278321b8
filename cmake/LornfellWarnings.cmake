# Compile options shared by every target of the project.
add_library(lornfell_options INTERFACE)
add_library(lornfell::options ALIAS lornfell_options)
target_compile_options(lornfell_options INTERFACE -Wall -Wextra)
target_compile_definitions(lornfell_options INTERFACE
  LORNFELL_VERSION_STRING="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")

if(LORNFELL_SANITIZE)
  target_compile_options(lornfell_options INTERFACE -fsanitize=${LORNFELL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(lornfell_options INTERFACE -fsanitize=${LORNFELL_SANITIZE})
endif()
