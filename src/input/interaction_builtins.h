#pragma once
// The "Interaction.." family of built-ins (input/interaction_builtins.cpp): the window caption the
// dialogs take as their title is set from the game's display name ("Made with Mirevo" when it has
// none), then the dialog, high-score, file-dialog, keyboard and mouse rows are registered in their
// fixed order. Games of the newer format also get the virtual-keyboard rows and the gesture family.
void Interaction_RegisterBuiltins(const char* displayName, bool newerFormat);
