// Window bounds kept in the settings file, a picture placed in a group box, and
// the buttons that Enter and Esc press in a window.
#pragma once
#include <QGroupBox>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/qt/Image.h"

// A window's bounds as left, top, right, bottom: its position and, right and
// bottom, that position plus its size.
TRect FormBounds(const QWidget* form);
// A fixed-size window (minimum size = maximum size): the dialog border style,
// which keeps its size when bounds are restored.
bool IsDialogStyle(const QWidget* form);
// Moves and sizes the window to the bounds.
void SetFormBounds(QWidget* form, const TRect& bounds);

// The available area of every screen (without panels and docks), the
// primary screen first.
std::vector<TRect> AvailableScreenAreas();

// Writes the bounds text under section/key (a settings file that cannot be
// written is reported in a message box: this runs while windows close).
void SaveFormBounds(const std::string& path, const std::string& section, const std::string& key,
                    const QWidget* form);
// Applies a stored bounds text; an empty, short, reversed or unreadable one
// changes nothing; a dialog-style window only moves. The bounds are fitted to
// the screens first (FitBoundsToScreens): a window that cannot fit keeps the
// bounds it has.
void LoadFormBounds(const std::string& path, const std::string& section, const std::string& key,
                    QWidget* form);

// The part of a group box that pictures go into: inside its edges, below its caption.
TRect GroupBoxPictureArea(const QGroupBox* box);
// Places the image at the fitted size in the box and replaces its picture by
// a copy resampled to exactly that size (Mitchell filter).
void ShowImageFitted(TImage* image, const QGroupBox* box);
// Places the image at the fitted size and lets it stretch the picture, which
// stays as it is.
void ShowImageStretched(TImage* image, const QGroupBox* box);

// What a window's default button does: it only confirms the window (OK, a
// settings window's Save, Resample settings, the wizard's Next >), or it acts
// by itself on a project, a library or a file (the manual window's Replace,
// the tile-not-found's Auto, the wizard's Create and Save).
enum class TDefaultRole { Confirms, Acts };

// Enter and Esc of a window, as its form names them. Enter on a focused push
// button presses that button (Space does too, as always); Enter in a number
// box commits the number and then presses the default button only when that
// confirms the window; from any other control that leaves Enter unused it
// presses the default button while that is enabled and visible. No push
// button is an auto-default. Esc clicks the cancel button, so that its own
// handler runs (a number box first spends an Esc on putting back its
// number). Either button may be null: then Enter presses nothing but a
// focused button, and Esc is left to the window (a dialog's reject()), as it
// is while the cancel button is disabled or hidden. Called again, it names
// other buttons: a window whose pages have their own. Buttons made later
// keep Qt's auto-default.
void SetDialogButtons(QWidget* form, QPushButton* defaultButton, QPushButton* cancelButton,
                      TDefaultRole role = TDefaultRole::Acts);
// Whether the window was given its buttons so: a control that keeps Enter and
// Esc for itself elsewhere passes them on here once it has done its part.
bool HasDialogButtons(const QWidget* form);
// What Enter in a number box presses once the number is committed: the
// window's default button while it is enabled, visible and only confirms the
// window; null otherwise, and for a window without SetDialogButtons.
QPushButton* NumberEnterButton(const QWidget* form);
