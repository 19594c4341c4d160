// The board's client, shared by the backends: the online board's challenges,
// the outbox of submissions and what the board last said, over the network
// calls of system.h. The game reaches it through platform.h's board calls
// (TakeBoardChallenge, SubmitToBoard, given here); the backend starts it,
// updates it once a pass and draws its line over the picture. Nothing here
// ever waits for the network.
//
// While it is on, it holds an unused challenge for each difficulty, fetched
// in the background at the start and again after each use or before it
// expires. A played attempt that took one is sent at its touch; what cannot
// be sent is kept in the outbox on disk (boardOutboxFile, one JSON line an
// attempt) and sent again, at the next start too, until its challenge no
// longer allows it, when it is dropped with a line saying so: never lost
// silently, and never sent again once the board answered it.
#pragma once

#include <cstdint>
#include <string>

constexpr const char *boardOutboxFile = "replays/board-outbox.jsonl";
constexpr const char *boardTokenFile = "board-token";

// What the player's settings give the client.
struct BoardSetup {
    std::string address;    // the board, "https://board.example"; empty: the board is off
    std::string name;       // the player's name on it; empty: none given (the board says "Player-" and 4 hex digits)
    std::string tokenFile;  // the player's token: 64 lowercase hex digits, readable by the player alone
};

// Starts the client, or leaves it off without an address: the token read
// (made the first time, with a line saying what is sent and where), the
// outbox read, the challenges asked for. nowMs: the system's clock in
// milliseconds since 1970, as in every call here.
void StartBoardClient(const BoardSetup &setup, int64_t nowMs);
// The player changed the address or the name: a new address is a new board
// (its challenges asked for, the line of what is sent shown); the outbox's
// entries still go to the board that gave their challenges.
void ChangeBoardSetup(const BoardSetup &setup, int64_t nowMs);
// Once a pass, and while the game stands still: takes the answers that came
// and starts what is due. Returns at once.
void UpdateBoardClient(int64_t nowMs);
// Stops every request and ends the network; the outbox stays on disk.
void EndBoardClient();

bool BoardClientOn();
// The board's page for people ("https://board.example/board/"), or empty when off.
std::string BoardPageAddress();
// Says that the board is off (where its page was asked for).
void SayBoardIsOff();

// "Forget me on the board": asks the board to remove the player and every
// entry (DELETE /api/v1/players/me); once it has, the token and the outbox
// are forgotten and the client is off. TakeBoardForgotten is true once, then.
void ForgetBoardPlayer();
bool TakeBoardForgotten();

// What the client says now, in the player's language: a line or two ('\n'
// between them), or empty. Shown over the picture by the backend.
std::string BoardLine();
// Whether the line changed since the last call.
bool TakeBoardLineChange();
