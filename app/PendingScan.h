#pragma once
// Temporary: the add handlers and the folder picker are being written beside
// this window; until they land the window builds without them.
#if __has_include("filelist/AddFiles.h")
#include "filelist/AddFiles.h"
#include "scan/AddFolder.h"
#define FERROWYN_HAVE_ADD_FILES 1
#else
#define FERROWYN_HAVE_ADD_FILES 0
#endif
