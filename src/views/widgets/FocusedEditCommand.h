#pragma once

// A standard edit command (cut, copy, paste) the canvas did not take goes on to the widget that
// has the keyboard focus, so a text field still edits its own text. Only a widget that offers the
// command takes it; with any other (the canvas, a list) the command does nothing.
namespace FocusedEditCommand {

// Gives `command` ("cut", "copy" or "paste": a slot taking no arguments) to the focused widget.
// Returns whether a widget took it.
bool forward(const char* command);

}
