// The one place that knows every tool: id to tool, in the tool bar's order.
import { arrowTool } from "./arrow";
import { blurTool } from "./blur";
import { cropTool } from "./crop";
import { highlightTool } from "./highlight";
import { numberTool } from "./number";
import { pixelateTool } from "./pixelate";
import { rectangleTool } from "./rectangle";
import { redactTool } from "./redact";
import { stampTool } from "./stamp";
import type { AnnotationTool, AnnotatorTool } from "./tool";
import { textTool } from "./text";

export const toolById = {
  rectangle: rectangleTool,
  arrow: arrowTool,
  highlight: highlightTool,
  redact: redactTool,
  pixelate: pixelateTool,
  blur: blurTool,
  number: numberTool,
  stamp: stampTool,
  crop: cropTool,
  text: textTool,
} as const satisfies Record<AnnotationTool, AnnotatorTool>;

export const annotatorTools: readonly AnnotatorTool[] = Object.values(toolById);
