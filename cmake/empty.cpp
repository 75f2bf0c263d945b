// Holds a library's precompiled headers; nothing of its own.
