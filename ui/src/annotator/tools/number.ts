import { ListOrdered } from "lucide-react";
import { createNumberAnnotation } from "../model/annotation";
import { nextNumber } from "../model/operations";
import { noRequest, type AnnotatorTool } from "./tool";

/** A click places the next step number at once. */
export const numberTool: AnnotatorTool = {
  id: "number",
  icon: ListOrdered,
  textKey: "number",
  press: ({ point, marks }) => ({ type: "commit", mark: createNumberAnnotation(point, nextNumber(marks)) }),
  move: () => noRequest,
  release: () => noRequest,
};
