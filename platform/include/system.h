// What differs by operating system: the process, opening and replacing
// files, the single-copy lock, the clock, the machine, the random source and
// the network. One header; each system
// implements all of it in folders of its own, chosen at link time: on Linux
// platform/posix/ (what every POSIX system has) with platform/linux/ (what
// only Linux has), on Windows platform/win32/, in a page platform/browser/.
// The game, the shared platform code and the backends all reach the system
// through it.
//
// Rules every implementation keeps:
// - Paths are UTF-8, relative to the working directory or absolute.
// - No open ever blocks: a FIFO, socket or device in a file's place is never
//   waited on. Every open checks that it has a regular file before it reads or
//   writes; anything else counts as unreadable (or unwritable).
// - Reads follow a final symlink (the launcher links assets into the player's
//   folder, and a player may link a record elsewhere). SysReplaceFile writes
//   through a final symlink and keeps it. SysCreateLogFile and SysCreateNewFile
//   never follow one.
// - Failures come back as false (or null) with a short reason in why, in
//   English, for the caller to log; these calls log nothing themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Process ---------------------------------------------------------------

// Sets the process up as every program on this layer needs it; called first
// thing in each main. On POSIX systems a write to a pipe whose reader has gone
// (the stderr of a launcher or pipeline that ended) then fails with an error
// instead of ending the program.
void SysStartProcess();

// The program's arguments in UTF-8, argv[0] first (Windows passes them in
// its own code page, which not every name fits).
std::vector<std::string> SysCommandLine(int argc, char **argv);

// Puts standard output in binary mode, so that what a console tool prints is
// the same bytes on every system (Windows would add carriage returns); called
// by the replay tool before it prints.
void SysUseBinaryOutput();

// Where the console tool's console is its own and closes when it ends (on
// Windows, started from Explorer): shows text there, waits for a key and
// returns true. Elsewhere (a terminal, a command prompt) false, with nothing
// shown. For the replay tool started without arguments.
bool SysExplainInOwnConsole(const char *text);

// The language the player's system prefers, as its primary subtag in small
// letters ("ja", "en"); empty where the system does not say. On POSIX systems
// from the locale (LC_ALL, LC_MESSAGES or LANG, the first one set), on
// Windows the user's language of the interface, in a page the browser's first
// of navigator.languages. Read when it is asked for: the settings' default
// language.
std::string SysPreferredLanguage();

// ---- Reading ---------------------------------------------------------------

// Reads a whole regular file (following a final symlink), refusing one above
// maxBytes before anything is allocated for it. Used by the image and sound
// loaders at start-up. False with the reason in why when it cannot.
bool SysReadWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes,
                      std::string &why);

enum SysReadResult {
    SYS_READ_OK,          // got holds how many bytes were read (fewer at the end of the file)
    SYS_READ_MISSING,     // nothing at path (nor at a final symlink's target)
    SYS_READ_UNREADABLE,  // something is there but cannot be read: no permission, an
                          // I/O error, not a regular file; why says which
};

// What is there when a read gives SYS_READ_UNREADABLE, in the few kinds a
// player is told apart (why has the system's own words, for the log).
enum SysUnreadable {
    SYS_UNREADABLE_NOT_A_FILE,   // a folder, a device, a FIFO
    SYS_UNREADABLE_NOT_ALLOWED,  // no permission to read it
    SYS_UNREADABLE_FAILED,       // anything else: an I/O error, a name the system cannot take
};

// Reads up to size bytes from the start of a regular file (following a final
// symlink). Used for the record files on every read of a best time, so
// missing (a best of 0) is told apart from unreadable (a best not to overwrite);
// and for a replay, whose reader tells the player what kind of unreadable.
SysReadResult SysReadFileStart(const char *path, void *buffer, size_t size, size_t &got,
                               std::string &why, SysUnreadable &unreadable);
inline SysReadResult SysReadFileStart(const char *path, void *buffer, size_t size, size_t &got,
                                      std::string &why) {
    SysUnreadable unreadable;
    return SysReadFileStart(path, buffer, size, got, why, unreadable);
}

// ---- Writing ---------------------------------------------------------------

enum SysWriteResult {
    SYS_WRITE_OK,
    SYS_WRITE_REFUSED,  // nothing was tried: why is "read-only", "is a folder" or
                        // "not a regular file"
    SYS_WRITE_FAILED,   // the write failed part-way (a full disk, an I/O error); the
                        // old contents are kept (but for a failed write in place,
                        // which is a single write of the few bytes), and why says
                        // what failed
};

// Replaces a regular file's contents with size bytes so that a crash at any
// moment leaves the old contents or the new, never a mix. Used by every record
// write. Guarantees:
// - a final symlink is followed: the replace happens beside the link's target
//   and the link stays;
// - the new contents go to a temporary file beside it, created exclusively
//   (never through a link) under an unpredictable name of our own pattern (see
//   SysRemoveStaleTemporaryFiles), with the old file's permission bits, made
//   durable, then renamed over the file; the folder is flushed after;
// - where no temporary file can be made (a read-only folder) but the file
//   itself is writable, the bytes are written in place from the start, the file
//   cut to size, and flushed to the disk;
// - refused, with nothing changed, when the file (or link target) is a folder,
//   not a regular file, or read-only (no write bit, or not writable by us), or
//   when it does not exist and the folder is read-only.
SysWriteResult SysReplaceFile(const char *path, const void *bytes, size_t size, std::string &why);

// As SysReplaceFile, for a file only this user may read (the board's token):
// the file, and the temporary one its bytes go to first, are made readable
// and writable by their owner alone (mode 0600; on Windows an ACL naming the
// owner alone, inherited from nothing), whatever they were before.
SysWriteResult SysReplacePrivateFile(const char *path, const void *bytes, size_t size, std::string &why);

// Makes the folder path (its parent must exist) where nothing is there yet;
// true once a folder (or a link to one) is there. For replays/.
bool SysMakeFolder(const char *path, std::string &why);

// Removes a regular file, or whatever link stands in its place (never what a
// link points at); true once nothing is there. Refused for a folder.
bool SysRemoveFile(const char *path, std::string &why);

// Removes the temporary files SysReplaceFile leaves beside path (following a
// final symlink as it does) when a crash interrupts it: only files of our own
// naming pattern for that name, and only while this process holds the
// single-copy lock (else it does nothing, since another copy may be writing).
// Called at start-up, after the lock is taken, for each record file.
void SysRemoveStaleTemporaryFiles(const char *path);

// Creates path anew as an empty regular file for writing ("wb"), replacing
// whatever is there without following a link: a symlink, a hard link (a file
// with other names), a FIFO or other non-folder in its place is replaced, not
// written through. Used for Log.txt, once a run. Null with the reason in why when it cannot (a folder there, an
// unwritable folder).
FILE *SysCreateLogFile(const char *path, std::string &why);

// Creates a new regular file for writing ("wb"); never opens or follows
// anything that exists at path. Used for screenshots. Null when it cannot, with
// nameTaken set when something already has that name (so try another).
FILE *SysCreateNewFile(const char *path, bool &nameTaken, std::string &why);

// From now on this process keeps every file it writes, replaces or removes in
// memory and reads them back from there; the log goes nowhere. For the console
// tools, which run the game in a player's folder and must never touch its
// files. Reads of anything not written still come from the disk.
void SysKeepWritesInMemory();

// Chooses the game's folder, before the log is opened or anything is read:
// on Windows the folder of the executable, wherever it was started from, with
// its files kept in %APPDATA%\Mirukaro where that folder cannot be written
// (the player is told in a message box); elsewhere the working directory the
// launcher chose. Called once by a windowed backend's InitPlatform, after the
// single-copy lock is taken.
void SysUseGameFolder();

// What the system noticed while it started, one note a line, for the log (the
// browser's storage names entries it skipped); empty on most systems. Called
// once the log is open, after the single-copy lock is taken.
std::string SysTakeStartupNotes();

// ---- Single-copy lock -------------------------------------------------------

enum SysLockResult {
    SYS_LOCK_TAKEN,        // this process holds it until release or exit
    SYS_LOCK_HELD,         // another copy holds it: this one must not start
    SYS_LOCK_UNAVAILABLE,  // no safe place for a lock; why says why, and the
                           // game starts without checking for another copy
};

// Takes the lock of the given name (the window title, UTF-8) for the life of
// the process; a crash releases it. Kept where only this user can write (never
// a shared folder another user could hold the name in). Called first thing in
// a windowed backend's InitPlatform; where files are kept apart from the
// process (the browser's storage), they are read once the lock is held.
// Held by another copy, that copy is asked to come forward (with the file set
// by SysSetFileForRunningCopy), and why says whether it could be asked.
SysLockResult SysTakeSingleCopyLock(const char *name, std::string &why);
// The file a copy that finds the lock held hands the running copy with its
// request (a replay from its command line, made absolute here), or none for
// null or ""; set before the lock is taken.
void SysSetFileForRunningCopy(const char *path);
// For the copy holding the lock, between passes and never waiting: whether
// another copy asked it to come forward since the last call, with the file it
// handed over in file ("" for none; the caller checks it as it checks any
// file). Where the asking copy brings the window forward itself (Windows),
// only a handed-over file counts as a request.
bool SysTakeSecondCopyRequest(std::string &file);
// Lets the lock go; called last in EndPlatform, and on a failed start.
void SysReleaseSingleCopyLock();
// Whether this process holds the lock now.
bool SysHoldsSingleCopyLock();

// ---- Clock -----------------------------------------------------------------

// Nanoseconds on a monotonic clock (never set back, counts on through
// suspend as the system allows). Used by the frame pacer.
int64_t SysNow();
// Sleeps until SysNow() reaches when (returns at once if it has), as close to
// it as the system's timers allow; a signal does not cut it short.
void SysSleepUntil(int64_t when);
// Asks the system for its finest timer resolution for this process; called
// once when pacing starts. SysEndPreciseTimer undoes it, at the end.
void SysStartPreciseTimer();
void SysEndPreciseTimer();

// ---- Machine ---------------------------------------------------------------

// Whether a GPU is there to draw with; called once before the renderer is
// chosen, since without one a GPU API falls back to a CPU rasteriser that
// costs far more than a plain software renderer.
bool SysHasGpu();
// How many processors this process may run on besides the one it is on: the
// worker threads start-up may use. 0 where there are no threads (the browser).
int SysCountSpareCores();

// ---- Random source -----------------------------------------------------------

// Fills bytes with count bytes from the system's source of cryptographic
// randomness (getentropy, BCryptGenRandom, crypto.getRandomValues); false with
// the reason in why when it has none to give. For the board's player token.
bool SysRandomBytes(void *bytes, size_t count, std::string &why);

// ---- Network -----------------------------------------------------------------

// HTTP requests, each started in the background and its answer taken later,
// between passes: no call here ever waits for the network, and none runs a
// request on the caller's thread. Each system makes them with its own
// library: libcurl on a thread of its own (platform/curl/), WinHTTP
// (platform/winhttp/), the page's fetch (platform/browser/); the console
// tools' system refuses every request at once (platform/offline/). Rules
// every implementation keeps:
// - Only https:// addresses, or http:// on a loopback address (127.0.0.0/8,
//   [::1], localhost); any other is refused at once (system_common's
//   network_address.h says which).
// - TLS is checked against the system's own certificates; a certificate that
//   does not verify for the host fails the request.
// - No redirect is followed: a 3xx is an answer like any other.
// - An answer whose body passes maxAnswerBytes fails the request as soon as
//   it does, before more is read or kept.
// - A request that has not ended within timeoutMs fails.

struct SysRequest {
    std::string method = "GET";        // GET, POST or DELETE
    std::string url;
    std::vector<std::string> headers;  // "Name: value", each without a line end
    std::string body;                  // sent as it is
    int timeoutMs = 20000;             // from the start to the answer's last byte
    size_t maxAnswerBytes = 64 * 1024; // the most the answer's body may hold
};

// What kind of failure a failed request met.
enum SysRequestFailure {
    SYS_FAILED_CONNECTION,   // no connection: refused, reset, a name not known, ...
    SYS_FAILED_TIMEOUT,      // not ended within its time
    SYS_FAILED_CERTIFICATE,  // the server's certificate does not verify
    SYS_FAILED_TOO_LARGE,    // the body passed its cap
    SYS_FAILED_REDIRECT,     // a redirect the system could not hand over as an answer (the page's)
    SYS_FAILED_OTHER,
};

struct SysAnswer {
    int status = 0;          // the HTTP status; 0 when none came
    std::string body;
    std::string retryAfter;  // the answer's Retry-After, when it had one
    std::string why;         // a failed request: what went wrong, in English
    SysRequestFailure failure = SYS_FAILED_OTHER;  // and its kind
};

enum SysRequestState {
    SYS_REQUEST_RUNNING,   // not ended yet
    SYS_REQUEST_ANSWERED,  // the whole answer came: status, body and retryAfter
    SYS_REQUEST_FAILED,    // why and failure say why; status is the answer's when one
                           // had begun (a body over its cap), else 0
};

// Whether SysStartRequest takes url's form (its scheme, host and the rest):
// false with the reason in why, for the player, when it never would.
bool SysCheckNetworkAddress(const std::string &url, std::string &why);
// Starts a request and returns at once: its number, above 0, or 0 with the
// reason in why when it is refused without being tried (an address of
// another kind, a system without the network, no thread to run it on).
int SysStartRequest(const SysRequest &request, std::string &why);
// The request's state; once it has ended, its answer, moved into answer, and
// the number is forgotten. Returns at once.
SysRequestState SysTakeAnswer(int request, SysAnswer &answer);
// Forgets a request: it is stopped where it is and its answer never taken.
// Returns at once.
void SysCancelRequest(int request);
// Stops every request and ends whatever runs them; called once, at the end,
// and returns within milliseconds whatever the network is doing.
void SysEndNetwork();
