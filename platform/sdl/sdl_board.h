// The board in the SDL backend (sdl_board.cpp): the shared client
// (board_client.h) started with the player's settings, updated once a pass
// and while the game stands still, its line handed to the overlay, and B's
// page opened in the system's browser. Not part of the platform API.
#pragma once

// Starts the client once the settings are read; called by InitPlatform.
void StartBoard();
// Takes the board's answers and starts what is due, and hands the overlay
// what the board says; once a pass and in the pause.
void UpdateBoard();
// Stops the client's requests and ends the network; called by EndPlatform.
void EndBoard();
