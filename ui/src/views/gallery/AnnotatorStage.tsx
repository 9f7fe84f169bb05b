import { useEffect, useState } from "react";
import { Annotator } from "../../annotator/Annotator";
import { drawAnnotation } from "../../annotator/render/drawAnnotation";
import { flattenAnnotations, paintAnnotatorCanvas } from "../../annotator/render/paint";
import { AnnotatorScene } from "../../annotator/render/scene";

/** The renderer, for the tests that drive it without the Annotator. */
const renderer = { drawAnnotation, paintAnnotatorCanvas, flattenAnnotations, AnnotatorScene };

declare global {
  interface Window {
    /** The browser tests' handle: opens another image, as the editor does with each saved copy. */
    __KELTO_STAGE__?: { open(path: string): void; path(): string; renderer: typeof renderer };
  }
}

/**
 * The Annotator alone on the editor's dark canvas area, for development and the browser tests.
 * Like the editor, it makes each saved copy the image shown.
 */
export function AnnotatorStage() {
  const [path, setPath] = useState(() => new URLSearchParams(location.search).get("path") ?? "/home/kelto/Pictures/sample.png");

  useEffect(() => {
    window.__KELTO_STAGE__ = { open: setPath, path: () => path, renderer };
  }, [path]);

  return (
    <div className="gallery-annotator-stage">
      <Annotator path={path} onSaved={setPath} />
    </div>
  );
}
