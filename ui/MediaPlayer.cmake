# The wave-audio player and the sound cues, on SDL2's audio.
add_library(chromulet_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MediaPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundCues.cpp
)
target_include_directories(chromulet_sound PUBLIC ${CMAKE_CURRENT_LIST_DIR})
if(TARGET SDL2::SDL2)
  target_link_libraries(chromulet_sound PUBLIC SDL2::SDL2)
else()
  target_include_directories(chromulet_sound PUBLIC ${SDL2_INCLUDE_DIRS})
  target_link_libraries(chromulet_sound PUBLIC ${SDL2_LIBRARIES})
endif()
target_link_libraries(chromulet_sound PUBLIC chromulet_settings)
