# The Debian 12 package (D12): scripts/package configures with
# -DCMAKE_INSTALL_PREFIX=/opt/corvana and runs CPack's DEB generator. The
# program, the application library, cv_onnx and the unpacked ONNX Runtime
# live in /opt/corvana (bin/, a private lib/ found by RPATH, share/corvana);
# the desktop file that registers "corvana:" and a /usr/bin link go where the
# desktop finds them. Not part of the CI run.

install(TARGETS corvana RUNTIME DESTINATION bin)
install(TARGETS corvana_app LIBRARY DESTINATION lib)
set_target_properties(corvana PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
set_target_properties(corvana_app PROPERTIES INSTALL_RPATH "$ORIGIN")
# The embedding model, when the packager hands one over.
set(CORVANA_ONNX_MODEL_DIR "" CACHE PATH "Folder with model_quantized.onnx and tokenizer.json")
if(CORVANA_ONNX_MODEL_DIR)
  install(FILES "${CORVANA_ONNX_MODEL_DIR}/model_quantized.onnx" "${CORVANA_ONNX_MODEL_DIR}/tokenizer.json"
          DESTINATION share/corvana/onnx)
endif()
install(DIRECTORY DESTINATION share/corvana)
file(CREATE_LINK "${CMAKE_INSTALL_PREFIX}/bin/corvana" "${CMAKE_BINARY_DIR}/corvana-link" SYMBOLIC)
install(FILES "${CMAKE_BINARY_DIR}/corvana-link" DESTINATION /usr/bin RENAME corvana)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "corvana")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Corvana")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "澜序 Corvana 销售助理")
set(CPACK_PACKAGE_CONTACT "support@corvana.app")
set(CPACK_SET_DESTDIR ON) # the absolute /usr destinations beside /opt/corvana
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "amd64")
set(CPACK_DEBIAN_PACKAGE_SECTION "office")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvana <support@corvana.app>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private lib/ is ours: dpkg-shlibdeps finds its libraries there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_INSTALL_PREFIX}/lib")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
