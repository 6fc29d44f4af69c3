// Keys one at a time: the poll that never waits, the wait for the next key
// of a line, and the two operations that decide typed answers.
#pragma once

#include <string>
#include <string_view>

#include "console/key_decode.h"

// The oldest waiting key as a text of one character, or of code 0 and a
// key number for a key that produces no character; empty when no key waits.
// At the end of redirected input the program ends, without a message.
std::string key_poll();

// Waits until a key or the end of the input may be there to take.
void wait_for_input();

// The next key from the keyboard, waiting for it. Returns false when the
// keyboard is gone.
bool next_key(Key& key);
// True when a key is already waiting, so a display update can wait for it.
bool key_waiting();

std::string upper_case(std::string_view text);
bool texts_equal(std::string_view a, std::string_view b);
