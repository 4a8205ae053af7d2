// The common push button: a filled rectangle showing its composed text or an
// icon tinted in the text colour, in one of four states (normal, selected,
// disabled, hidden).
//
// A tap reports MSG_CLICK (a = command id, b = 0) bubbling from the button.
// In gesture mode a press that turns into a hold reports MSG_HOLD and its end
// MSG_HOLD_END instead; a hold that began always ends with exactly one
// MSG_HOLD_END, also when the button was disabled or hidden meanwhile.
// Disabled and hidden buttons take no new touches. Text notices of the button
// are relayed to its parent as MSG_TEXT_CHANGED with a = command id.
//
// The icon is a copy of its source image (an image given directly, or an
// image of the image library by category and slot), recoloured to the text
// colour keeping its alpha; the button owns that copy. With an icon the text
// is not shown. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/txtctl.h"

class gfxdc;

namespace cmnctl {

class screenman;

class menubtn : public txtctl {
 public:
  static constexpr uint32_t STATE_NORMAL = 0;
  static constexpr uint32_t STATE_SELECTED = 1;
  static constexpr uint32_t STATE_DISABLED = 2;
  static constexpr uint32_t STATE_HIDDEN = 3;

  // The font of text style 0 and its padding x; 3 x 1 field units along the
  // logical axes of flags (a quarter turn with ORIENT_ROTATE); normal state,
  // centred content, black text on the grey face.
  menubtn(screenman* sm, uint32_t flags, control* parent, uint32_t id);
  // Deletes the icon copy.
  ~menubtn() override;
  void DeleteThis() override { delete this; }

  void SetState(uint32_t state);
  // Alpha of the fill colour (the icon keeps its tint).
  void SetAlpha(uint8_t alpha);
  // Orientation flags, also the orientindex of the text.
  void SetOrientation(uint32_t flags);
  // orient::FromTextDirection of a reading direction 0, 4, 8 or 12.
  void SetTextDirection(uint32_t dir);
  // Content alignment along logical x: 0 start, 1 centre, 2 end.
  void SetAlign(uint32_t align);
  void SetGestureMode(uint8_t on) { m_uGestureMode = on; }
  // Shows the image (not owned; it must outlive the button or be replaced);
  // null shows the empty image. The image reference is cleared.
  void SetIcon(gfxdc* source);
  // Shows images::GetImage(set, id); set 0 removes the icon and the text
  // shows again.
  void SetIconRef(uint32_t set, uint32_t id);
  // Copies and tints the icon again from its source; nothing without an icon.
  void RenderIcon();

  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;
  // MSG_IMAGES_RELOADED: the icon again when the mask holds its image set (1).
  // MSG_TEXT_CHANGED: invalidates and relays it to the parent (1). Others as
  // txtctl.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  uint32_t GetState() const { return m_uState; }
  uint32_t GetId() const { return m_uId; }
  uint32_t GetOrientation() const { return m_uOrientation; }
  uint32_t GetTextColour() const { return m_uTextColour; }
  uint32_t GetFillColour() const { return m_uFillColour; }
  const gfxdc* GetIconSurface() const { return m_pIcon; }

 private:
  void SetColours();
  void Tint();
  uint32_t Notify(int32_t code);

  gfxdc* m_pIcon;  // owned
  uint32_t m_uIconSet;
  uint32_t m_uIconId;
  gfxdc* m_pIconSource;
  uint32_t m_uState;
  uint32_t m_uOrientation;
  uint32_t m_uAlign;
  int32_t m_iPadding;
  uint32_t m_uId;
  uint8_t m_uGestureMode;
  uint8_t m_uAlpha;
  uint8_t m_uHolding;  // MSG_HOLD was sent and its MSG_HOLD_END not yet
  uint32_t m_uTextColour;
  uint32_t m_uFillColour;
};

}  // namespace cmnctl
