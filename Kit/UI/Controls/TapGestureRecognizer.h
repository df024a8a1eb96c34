#pragma once

#include "Kit/UI/Controls/GestureRecognizer.h"

namespace kit {

// Recognises one or more quick taps of one or more fingers that stay within 10 points of where
// they landed. A double tap waits up to 0.35 s for its second tap and fails without it.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    const char* className() const override { return "TapGestureRecognizer"; }
    bool yieldsToControls() const override { return true; }
    bool isDiscrete() const override { return true; }

    int numberOfTapsRequired() const { return m_taps; }
    void setNumberOfTapsRequired(int taps) { m_taps = std::max(1, taps); }
    int numberOfTouchesRequired() const { return m_touches; }
    void setNumberOfTouchesRequired(int touches) { m_touches = std::max(1, touches); }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

protected:
    void reset() override;

private:
    int m_taps = 1;
    int m_touches = 1;
    int m_tapsSeen = 0;
    std::size_t m_maxTouches = 0;
};

} // namespace kit
