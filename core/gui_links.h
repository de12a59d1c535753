#pragma once
// Non-owning links to the editor's components, so panels and engine code can repaint each other.
// Null while no editor exists.

class CV_CONTAINER;
class CV_EDITOR;
class CV_SELECTOR;
class SEG_EDITOR;
class ZOOM_H;
class SWITCHER;
class PGM_TOOLBAR;
class KestrunAudioProcessorEditor;
class ABOUT;
class RECORDER;
class BOTMX;
class BOT_LFO_RATES;
class KIT_FONTS;

struct GUI_LINKS
{
    // Repaints the linked components; does nothing without an editor or off the message thread.
    void repaintAll(); // [any]

    CV_CONTAINER* cvContainer = nullptr;
    CV_EDITOR* cvEditor = nullptr;
    CV_SELECTOR* cvSelector = nullptr;
    SEG_EDITOR* segEditor = nullptr;
    ZOOM_H* zoom = nullptr;
    SWITCHER* switcher = nullptr;
    PGM_TOOLBAR* toolbar = nullptr;
    KestrunAudioProcessorEditor* editor = nullptr;
    ABOUT* about = nullptr;
    RECORDER* recorder = nullptr;
    BOTMX* botmx = nullptr;
    BOT_LFO_RATES* botLfoRates = nullptr;
    ZOOM_H* zoom2 = nullptr;
    // The open editor's shared fonts (kitFont).
    const KIT_FONTS* fonts = nullptr;

    // The engine knows no components: the app installs the function that repaints them.
    static inline void (*repaintLinked)(GUI_LINKS&) = nullptr;
};
