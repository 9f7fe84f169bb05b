import { CircleCheck, CircleX, Star, type LucideIcon } from "lucide-react";
import { createStampAnnotation, type StampKind } from "../model/annotation";
import { noRequest, type AnnotatorTool } from "./tool";

/** A click places a stamp of the chosen kind at once. */
export const stampTool: AnnotatorTool = {
  id: "stamp",
  icon: CircleCheck,
  textKey: "stamp",
  press: ({ point, stamp }) => ({ type: "commit", mark: createStampAnnotation(point, stamp) }),
  move: () => noRequest,
  release: () => noRequest,
};

export const stampKinds: ReadonlyArray<{ kind: StampKind; icon: LucideIcon; labelKey: string }> = [
  { kind: "check", icon: CircleCheck, labelKey: "stampCheck" },
  { kind: "cross", icon: CircleX, labelKey: "stampCross" },
  { kind: "star", icon: Star, labelKey: "stampStar" },
];
