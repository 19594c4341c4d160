// The server's log: one line a message on stderr (the journal, under
// systemd), prefixed with its level. Never give it a secret, a player's token
// or a database password.
#pragma once

enum LogLevel { LOG_DEBUG, LOG_INFO, LOG_WARNING, LOG_ERROR };

// Messages below level are dropped; info unless set.
void SetBoardLogLevel(LogLevel level);
bool ParseLogLevel(const char *text, LogLevel &level);
bool BoardLogs(LogLevel level);
void BoardLog(LogLevel level, const char *format, ...) __attribute__((format(printf, 2, 3)));
