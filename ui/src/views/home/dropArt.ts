// The fan of seven file cards above the drop area's title.

export type DropArtTone = "pdf" | "document" | "video" | "image" | "audio" | "sheet" | "presentation";

export interface DropArtCard {
  tone: DropArtTone;
  /** Style properties written with one decimal, as the style sheet reads them. */
  angle: string;
  x: string;
  y: string;
  zIndex: number;
}

const tones: readonly DropArtTone[] = ["pdf", "document", "video", "image", "audio", "sheet", "presentation"];

// Each card turns about a point below it; these place the cards on one arc of that radius.
const STEP_DEGREES = 13;
const RADIUS = 140;
const TOP_RAISE = 32;

const oneDecimal = (value: number) => {
  const text = value.toFixed(1);
  return text === "-0.0" ? "0.0" : text;
};

export const dropArtCards: readonly DropArtCard[] = tones.map((tone, index) => {
  const degrees = (index - 3) * STEP_DEGREES;
  const radians = (degrees * Math.PI) / 180;
  return {
    tone,
    angle: `${oneDecimal(degrees)}deg`,
    x: `${oneDecimal(Math.sin(radians) * RADIUS)}px`,
    y: `${oneDecimal(TOP_RAISE - (1 - Math.cos(radians)) * RADIUS)}px`,
    zIndex: 10 - Math.abs(index - 3),
  };
});
