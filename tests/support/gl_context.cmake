# A real OpenGL context for renderer, backend and texture tests (GLContext).
target_link_libraries(lornfell_test_support PUBLIC PkgConfig::GLFW3 PkgConfig::GLEW OpenGL::GL)
