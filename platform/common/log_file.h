// Log.txt, shared by the backends: UTF-16LE with a byte-order mark, replaced
// on every run, each line flushed so that a crash keeps what came before it.
#pragma once

// Replaces Log.txt in the working directory; called first thing in InitPlatform.
void OpenLogFile();
// Closes Log.txt; called by EndPlatform.
void CloseLogFile();
