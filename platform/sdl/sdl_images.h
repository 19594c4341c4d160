// Images (sdl_images.cpp, sdl_turned_images.cpp): PNG pictures as textures,
// drawn through the picture (sdl_picture.h). Not part of the platform API.
#pragma once

#include <SDL.h>

// Frees every image, before the renderer goes.
void EndImages();
// Draws a turned picture as SDL_RenderCopyExF would (blended) from a texture
// it was turned into once, on the CPU renderer; false when the caller is to
// draw it itself (sdl_turned_images.cpp).
bool DrawTurnedImage(SDL_Texture *picture, const SDL_FRect &where, double degrees, SDL_RendererFlip flip);
void EndTurnedImages();
// When the renderer loses its textures (see sdl_picture.h): ForgetMadeImages
// drops the images made on target textures; RemakeImages makes every image's
// texture again from its file.
void ForgetMadeImages();
void RemakeImages();
