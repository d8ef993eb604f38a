# The speaker-test sound res/TestSound.mp3, made at build time by scripts/make-test-sound
# into the resource folder beside the executables (nothing binary is committed).
set(VELTRANO_TEST_SOUND ${CMAKE_BINARY_DIR}/bin/res/TestSound.mp3)
add_custom_command(OUTPUT ${VELTRANO_TEST_SOUND}
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make-test-sound ${VELTRANO_TEST_SOUND}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-test-sound
  COMMENT "Making the speaker-test sound res/TestSound.mp3"
  VERBATIM)
add_custom_target(test_sound ALL DEPENDS ${VELTRANO_TEST_SOUND})
