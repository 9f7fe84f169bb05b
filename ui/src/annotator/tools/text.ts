import { Type } from "lucide-react";
import { noRequest, type AnnotatorTool } from "./tool";

/** A click opens the text entry there, or moves it there with an empty text; Enter commits it. */
export const textTool: AnnotatorTool = {
  id: "text",
  icon: Type,
  textKey: "textAnnotation",
  press: ({ point }) => ({ type: "openTextEntry", anchor: point }),
  move: () => noRequest,
  release: () => noRequest,
};
