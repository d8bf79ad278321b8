# A real OpenGL context for renderer, backend and texture tests (GLContext).
target_link_libraries(lornfell_test_display PUBLIC PkgConfig::GLFW3 PkgConfig::GLEW OpenGL::GL)
