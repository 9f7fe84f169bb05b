import { describe, expect, it } from "vitest";
import { viewFromUrl } from "./viewFromUrl";

describe("viewFromUrl", () => {
  it.each([
    ["", "main"],
    ["?view=", "main"],
    ["?view=Main", "main"],
    ["?view=settings", "main"],
    ["?view=gallery", "main"],
    ["?view=RADIAL", "main"],
    ["?view=radial", "radial"],
    ["?view=share-notice&offer=00", "share-notice"],
    ["?info=ab&view=result-card", "result-card"],
  ])("%s gives %s", (search, expected) => expect(viewFromUrl(search)).toBe(expected));
});
